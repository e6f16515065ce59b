C     The records a view is made of written apart into a new database
C     with DBUNJOIN, which then refuses to write over them unless told.
      PROGRAM UNJOIN
      INCLUDE 'lg.inc'
      INTEGER DB(4), ORIGIN(4), ASSOC(4), JOINED(4), ONE(4), PART(4)
      INTEGER RC, N, ZERO, YES
      ZERO = 0
      YES = 1
      RC = DBOPEN('demo', 'r', DB)
      RC = DBLOOKUP(ORIGIN, DB, ' ', 'origin', ' ', ' ')
      RC = DBLOOKUP(ASSOC, DB, ' ', 'assoc', ' ', ' ')
      RC = DBJOIN(JOINED, ORIGIN, ASSOC, 0, 0, ZERO, 0, ' ')
      RC = DBSUBSET(ONE, JOINED, 'orid == 3', ' ')
      RC = DBQUERY(ONE, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'rows of origin 3: ', N
      RC = DBUNJOIN(ONE, 'part', ZERO)
      WRITE (*, '(A,I0)') 'unjoined: ', RC
      RC = DBUNJOIN(ONE, 'part', ZERO)
      WRITE (*, '(A,L1)') 'again, refused: ', RC .EQ. dbINVALID
      RC = DBUNJOIN(ONE, 'part', YES)
      WRITE (*, '(A,I0)') 'again, written over: ', RC
      RC = DBOPEN('part', 'r', PART)
      RC = DBLOOKUP(PART, PART, ' ', 'origin', ' ', ' ')
      RC = DBQUERY(PART, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'origins in part: ', N
      RC = DBLOOKUP(PART, PART, ' ', 'assoc', ' ', ' ')
      RC = DBQUERY(PART, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'assocs in part: ', N
      RC = DBCLOSE(DB)
      END
