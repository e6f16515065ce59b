C     DBQUERY by the class of its code: a count into an INTEGER, a name
C     into a CHARACTER variable, blank-padded, a list into an INTEGER*8.
      PROGRAM QUERY
      INCLUDE 'lg.inc'
      INTEGER DB(4), STA(4), RC, N, TYPE, SIZE
      INTEGER*8 KEYS
      CHARACTER*20 NAME
      RC = DBOPEN('demo', 'r', DB)
      RC = DBLOOKUP(DB, DB, ' ', 'site', ' ', ' ')
      RC = DBQUERY(DB, dbRECORD_COUNT, N)
      IF (RC .NE. N) STOP 1
      NAME = 'xxxxxxxxxxxxxxxxxxxx'
      RC = DBQUERY(DB, dbTABLE_NAME, NAME)
      IF (RC .NE. 0) STOP 2
      KEYS = 0
      RC = DBQUERY(DB, dbPRIMARY_KEY, KEYS)
      WRITE (*, '(A,I0)') 'records ', N
      WRITE (*, '(A,A20,A)') '[', NAME, ']'
      IF (KEYS .NE. 0) THEN
         WRITE (*, '(A)') 'primary key list given'
      ELSE
         WRITE (*, '(A)') 'primary key list absent'
      END IF
      RC = DBLOOKUP(STA, DB, ' ', ' ', 'sta', ' ')
      RC = DBQUERY(STA, dbFIELD_TYPE, TYPE)
      RC = DBQUERY(STA, dbFIELD_SIZE, SIZE)
      WRITE (*, '(A,I0,A,I0)') 'sta type ', TYPE, ' size ', SIZE
      RC = DBCLOSE(DB)
      END
