C     Adds an arrival with DBADDV (checked insertion: adding the same
C     values again gives the first record's number and adds nothing),
C     writes a field with DBPUTV, and attaches a remark and reads it.
      PROGRAM RECORD
      INCLUDE 'lg.inc'
      INTEGER DB(4), RC, N, FIRST, AGAIN, AFTER, ARID, LASTID, JDATE
      DOUBLE PRECISION TIME
      CHARACTER*8 PHASE
      CHARACTER*80 REMARK
      RC = DBOPEN('demo', 'r+', DB)
      RC = DBLOOKUP(DB, DB, ' ', 'arrival', ' ', ' ')
      RC = DBQUERY(DB, dbRECORD_COUNT, N)
      LASTID = DBNEXTID(DB, 'arid')
      TIME = 1704070400.5D0
      FIRST = DBADDV(DB, 'arrival', 'sta', 'ST05', 'time', TIME,
     &               'chan', 'BHZ', 'iphase', 'P', 'jdate', 2024001, 0)
      AGAIN = DBADDV(DB, 'arrival', 'sta', 'ST05', 'time', TIME,
     &               'chan', 'BHZ', 'iphase', 'P', 'jdate', 2024001, 0)
      RC = DBQUERY(DB, dbRECORD_COUNT, AFTER)
      WRITE (*, '(A,L1)') 'added as the last record: ', FIRST .EQ. N
      WRITE (*, '(A,L1)') 'second add gives the first: ',
     &      AGAIN .EQ. FIRST
      WRITE (*, '(A,I0)') 'records added: ', AFTER - N
      DB(4) = FIRST
      RC = DBPUTV(DB, ' ', 'iphase', 'Pn', 0)
      IF (RC .NE. 0) STOP 1
      RC = DBGETV(DB, ' ', 'iphase', PHASE, 'arid', ARID,
     &            'jdate', JDATE, 'time', TIME, 0)
      IF (RC .NE. 0) STOP 2
      WRITE (*, '(A,A8,A)') 'iphase [', PHASE, ']'
      WRITE (*, '(A,L1)') 'arid is a new id: ', ARID .GT. LASTID
      WRITE (*, '(A,I0,A,F17.5)') 'jdate ', JDATE, ' time ', TIME
      RC = DBADD_REMARK(DB, 'picked by hand')
      IF (RC .NE. 0) STOP 3
      RC = DBGET_REMARK(DB, REMARK)
      IF (RC .NE. 0) STOP 4
      WRITE (*, '(A,L1)') 'remark read back: ',
     &      REMARK .EQ. 'picked by hand' // CHAR(10)
      RC = DBCLOSE(DB)
      END
