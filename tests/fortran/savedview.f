C     A join saved with DBSAVE_VIEW where a table of its name would be
C     kept, and found again by that name after the database is reopened.
      PROGRAM SAVED
      INCLUDE 'lg.inc'
      INTEGER DB(4), ORIGIN(4), ASSOC(4), JOINED(4), BACK(4), RC, N
      INTEGER ZERO, ORID
      ZERO = 0
      RC = DBOPEN('demo', 'r+', DB)
      RC = DBLOOKUP(ORIGIN, DB, ' ', 'origin', ' ', ' ')
      RC = DBLOOKUP(ASSOC, DB, ' ', 'assoc', ' ', ' ')
      RC = DBJOIN(JOINED, ORIGIN, ASSOC, 0, 0, ZERO, 0, 'oajoin')
      RC = DBQUERY(JOINED, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'joined ', N
      RC = DBSAVE_VIEW(JOINED)
      WRITE (*, '(A,I0)') 'saved ', RC
      RC = DBSAVE_VIEW(ORIGIN)
      WRITE (*, '(A,L1)') 'a base table is no view: ', RC .EQ. dbINVALID
      RC = DBCLOSE(DB)
      RC = DBOPEN('demo', 'r', DB)
      RC = DBLOOKUP(BACK, DB, ' ', 'oajoin', ' ', ' ')
      RC = DBQUERY(BACK, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'read back ', N
      BACK(4) = 0
      RC = DBGETV(BACK, 0, 'orid', ORID, 0)
      WRITE (*, '(A,I0)') 'first row orid ', ORID
      RC = DBCLOSE(DB)
      END
