C     origins.f -- lists the origins of a database: id, time as text,
C     latitude, longitude and depth.  Build it against the install
C     pkg-config finds (its --libs give the library's folder to the program
C     too, as an rpath, so it runs without LD_LIBRARY_PATH):
C       gfortran -std=legacy -I"$(pkg-config --variable=includedir lg)/lg"
C         origins.f -o origins $(pkg-config --libs lg)
C     and run it in a directory holding the database "demo":
C       (cd examples/demo && ../../origins)
C     A directory without it opens as an empty database: the program
C     says so and ends with exit status 1.
      PROGRAM ORIGNS
      INCLUDE 'lg.inc'
      INTEGER DB(4), RC, N, I, ORID, STRING
      INTEGER*8 WHEN
      DOUBLE PRECISION LAT, LON, DEPTH
      CHARACTER*23 TIME
      RC = DBOPEN('demo', 'r', DB)
      IF (RC .NE. 0) STOP 'cannot open demo'
      RC = DBLOOKUP(DB, DB, ' ', 'origin', ' ', ' ')
      N = 0
      IF (DB(2) .GE. 0) RC = DBQUERY(DB, dbRECORD_COUNT, N)
      IF (N .LE. 0) THEN
         WRITE (0, '(A)') 'origins: demo has no origin records; ' //
     &        'is it the database you meant?'
         CALL EXIT(1)
      END IF
C     One compiled expression, evaluated on each record in turn.
      STRING = dbSTRING
      RC = DBEX_COMPILE(DB, 'strtime(time)', WHEN, STRING)
      IF (RC .EQ. dbINVALID) STOP 'cannot compile strtime(time)'
      DO 10 I = 0, N - 1
         DB(4) = I
         RC = DBGETV(DB, ' ', 'orid', ORID, 'lat', LAT, 'lon', LON,
     &               'depth', DEPTH, 0)
         RC = DBEX_EVAL(DB, WHEN, 0, TIME)
         WRITE (*, '(I6,1X,A23,1X,F9.4,1X,F9.4,1X,F7.2)')
     &         ORID, TIME, LAT, LON, DEPTH
   10 CONTINUE
      RC = DBEX_FREE(WHEN)
      RC = DBCLOSE(DB)
      END
