C     origins.f -- lists the origins of a database: id, time as text,
C     latitude, longitude and depth.  Build and run it on the demo:
C       gfortran -std=legacy -I PREFIX/include/lg origins.f -o origins \
C         -L PREFIX/lib -llg
C       ./origins        (in a directory holding the database "demo")
      PROGRAM ORIGNS
      INCLUDE 'lg.inc'
      INTEGER DB(4), RC, N, I, ORID, STRING
      INTEGER*8 WHEN
      DOUBLE PRECISION LAT, LON, DEPTH
      CHARACTER*23 TIME
      RC = DBOPEN('demo', 'r', DB)
      IF (RC .NE. 0) STOP 'cannot open demo'
      RC = DBLOOKUP(DB, DB, ' ', 'origin', ' ', ' ')
      RC = DBQUERY(DB, dbRECORD_COUNT, N)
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
