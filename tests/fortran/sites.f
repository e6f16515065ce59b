C     Lists every site of the demo database: station, latitude and
C     longitude, read field by field with DBGETV.
      PROGRAM SITES
      INCLUDE 'lg.inc'
      INTEGER DB(4), N, I, RC
      CHARACTER*6 STA
      DOUBLE PRECISION LAT, LON
      RC = DBOPEN('demo', 'r', DB)
      IF (RC .NE. 0) STOP 1
      RC = DBLOOKUP(DB, DB, ' ', 'site', ' ', ' ')
      RC = DBQUERY(DB, dbRECORD_COUNT, N)
      DO 10 I = 0, N - 1
         DB(4) = I
         RC = DBGETV(DB, ' ', 'sta', STA, 'lat', LAT, 'lon', LON, 0)
         IF (RC .NE. 0) STOP 2
         WRITE (*, '(A6,1X,F9.4,1X,F9.4)') STA, LAT, LON
   10 CONTINUE
      RC = DBCLOSE(DB)
      END
