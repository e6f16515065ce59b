C     Null records added, marked, crunched out, a table truncated and a
C     record deleted; the path a waveform record names; a table opened
C     by its "database.table" name, a view freed.
      PROGRAM COMPCT
      INCLUDE 'lg.inc'
      INTEGER DB(4), ARR(4), WF(4), VIEW(4), RC, N, N0, NEW, K, DONE
      CHARACTER*200 PATH
      CHARACTER*18 DFILE
      RC = DBOPEN('demo', 'r+', DB)
      RC = DBLOOKUP(ARR, DB, ' ', 'arrival', ' ', ' ')
      RC = DBQUERY(ARR, dbRECORD_COUNT, N0)
      NEW = DBADDNULL(ARR)
      RC = DBADDNULL(ARR)
      RC = DBQUERY(ARR, dbRECORD_COUNT, N)
      WRITE (*, '(A,L1,A,I0)') 'null records at the end: ',
     &      NEW .EQ. N0, ' added ', N - N0
C     Record 0 marked null too; crunching removes all three.
      ARR(4) = 0
      RC = DBMARK(ARR)
      ARR(4) = dbALL
      DONE = DBCRUNCH(ARR)
      RC = DBQUERY(ARR, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0,A,I0)') 'crunched ', DONE, ' left ', N0 - N
      ARR(4) = 0
      RC = DBDELETE(ARR)
      ARR(4) = dbALL
      RC = DBQUERY(ARR, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'after a delete, fewer by ', N0 - N
      K = 100
      DONE = DBTRUNCATE(ARR, K)
      RC = DBQUERY(ARR, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0,A,I0)') 'truncated ', DONE, ' to ', N
      RC = DBLOOKUP(WF, DB, ' ', 'wfdisc', ' ', ' ')
      WF(4) = 0
      RC = DBGETV(WF, ' ', 'dfile', DFILE, 0)
      RC = DBFILENAME(WF, PATH)
      K = INDEX(PATH, ' ') - 1
      WRITE (*, '(A,I0,A,L1)') 'dbfilename ', RC, ' names dfile: ',
     &      PATH(K-17:K) .EQ. DFILE
      RC = DBSUBSET(VIEW, ARR, 'iphase == "S"', ' ')
      RC = DBQUERY(VIEW, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0,A,I0)') 'S arrivals ', N, ' freed ', DBFREE(VIEW)
      RC = DBCLOSE(DB)
      N = DBOPEN_DATABASE('demo.site', 'r', DB)
      WRITE (*, '(A,I0,A,L1)') 'demo.site opened with ', N,
     &      ' records, table named: ', DB(2) .GE. 0
      END
