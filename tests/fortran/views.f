C     Joins origin and assoc on the keys the schema gives, takes the
C     associations with a positive residual, sorts them by the primary
C     key of origin and prints the counts and the first rows.
      PROGRAM VIEWS
      INCLUDE 'lg.inc'
      INTEGER DB(4), ORIGIN(4), ASSOC(4), JOINED(4), SUBSET(4)
      INTEGER SORTED(4), FILLED(4), RC, N, I, ORID, ZERO
      INTEGER*8 KEYS, KEYS1, KEYS2, TABLES
      DOUBLE PRECISION LAT
      CHARACTER*6 STA
      ZERO = 0
      RC = DBOPEN('demo', 'r', DB)
      RC = DBLOOKUP(ORIGIN, DB, ' ', 'origin', ' ', ' ')
      RC = DBLOOKUP(ASSOC, DB, ' ', 'assoc', ' ', ' ')
      RC = DBJOIN(JOINED, ORIGIN, ASSOC, 0, 0, ZERO, 0, 'oa')
      IF (RC .NE. 0) STOP 1
      RC = DBQUERY(JOINED, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'joined ', N
      RC = DBSUBSET(SUBSET, JOINED, 'timeres > 0', ' ')
      RC = DBQUERY(SUBSET, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'subset ', N
      RC = DBQUERY(ORIGIN, dbPRIMARY_KEY, KEYS)
      RC = DBSORT(SORTED, SUBSET, KEYS, ZERO, ' ')
      IF (RC .NE. 0) STOP 2
      RC = DBQUERY(SORTED, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'sorted ', N
      DO 10 I = 0, MIN(N, 5) - 1
         SORTED(4) = I
         RC = DBGETV(SORTED, 0, 'orid', ORID, 'lat', LAT,
     &               'assoc.sta', STA, 0)
         WRITE (*, '(I8,1X,F9.4,1X,A6)') ORID, LAT, STA
   10 CONTINUE
C     Key lists holding -1 get the keys the join inferred.
      KEYS1 = -1
      KEYS2 = -1
      RC = DBJOIN(FILLED, ORIGIN, ASSOC, KEYS1, KEYS2, ZERO, 0, ' ')
      RC = DBQUERY(FILLED, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'joined with keys returned ', N
      IF (KEYS1 .EQ. 0 .OR. KEYS1 .EQ. -1 .OR. KEYS2 .EQ. 0) STOP 3
      RC = FREETBL(KEYS1)
      RC = FREETBL(KEYS2)
      IF (KEYS1 .NE. 0 .OR. KEYS2 .NE. 0) STOP 5
      N = DBTABLES(TABLES, DB, 'orid')
      IF (TABLES .EQ. 0) STOP 4
      WRITE (*, '(A,I0)') 'tables with orid ', N
      RC = DBCLOSE(DB)
      END
