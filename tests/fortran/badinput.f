C     Input at the edges: texts filling their variables with no blank
C     after them, blank names, a DBQUERY code of no class, and a text
C     variable shorter than its field (nothing written past it).
      PROGRAM BADIN
      INCLUDE 'lg.inc'
      INTEGER DB(4), SITE(4), RC, N, CODE, VALUE
      CHARACTER*4 TNAME, STA4
      CHARACTER*6 STA6
      CHARACTER*8 GUARD
      DOUBLE PRECISION LAT
      COMMON /NEXT/ STA4, GUARD
      RC = DBOPEN('demo', 'r+', DB)
C     'site' fills TNAME: no trailing blank ends the name.
      TNAME = 'site'
      RC = DBLOOKUP(SITE, DB, ' ', TNAME, ' ', ' ')
      RC = DBQUERY(SITE, dbRECORD_COUNT, N)
      WRITE (*, '(A,I0)') 'full-length table name, records ', N
C     A six-character value for a six-character field, all of it kept.
      STA6 = 'LONG06'
      RC = DBADDV(SITE, ' ', 'sta', STA6, 'ondate', 2024001,
     &            'lat', 1.5D0, 'lon', 2.5D0, 0)
      WRITE (*, '(A,L1)') 'added: ', RC .EQ. N
      SITE(4) = RC
      STA6 = ' '
      RC = DBGETV(SITE, 'site', 'sta', STA6, 0)
      WRITE (*, '(A,A6,A,I0)') 'read back [', STA6, '] ', RC
C     A blank field name names no field; the variable is not touched.
      LAT = 99D0
      RC = DBGETV(SITE, ' ', '      ', LAT, 0)
      WRITE (*, '(A,L1,A,F4.1)') 'blank field name fails: ',
     &      RC .EQ. dbINVALID, ' lat still ', LAT
C     An all-blank database name opens nothing.
      RC = DBOPEN('    ', 'r', DB)
      WRITE (*, '(A,L1)') 'blank database name fails: ',
     &      RC .EQ. dbINVALID
C     A code outside the classes: -1 and the variable left as it was.
      VALUE = 12345
      CODE = dbTABLE_IS_TRANSIENT
      RC = DBQUERY(SITE, CODE, VALUE)
      WRITE (*, '(A,I0,A,I0)') 'code of no class ', RC, ' value ', VALUE
C     CHARACTER*4 for the six-character sta: four characters filled, a
C     negative result, and GUARD, next in the common block, untouched.
      GUARD = 'GUARDXYZ'
      RC = DBGETV(SITE, 0, 'sta', STA4, 0)
      WRITE (*, '(A,A4,A,L1)') 'short variable [', STA4,
     &      '] negative: ', RC .LT. 0
      WRITE (*, '(A,A8,A)') 'guard [', GUARD, ']'
      END
