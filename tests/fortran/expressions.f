C     Compiles and evaluates one expression of each result type on the
C     first origin, each value into a variable of its Fortran type.
      PROGRAM EXPRS
      INCLUDE 'lg.inc'
      INTEGER DB(4), RC, I, TYPE, IVAL, ZERO
      INTEGER*8 TREE
      DOUBLE PRECISION DVAL
      CHARACTER*20 TEXT(6), SVAL
      DATA TEXT /'lat > 0', 'orid + 1', 'lat * 2', 'time + 60',
     &           'jdate', 'auth . "x"'/
      ZERO = 0
      RC = DBOPEN_TABLE('demo.origin', 'r', DB)
      IF (RC .LT. 1) STOP 1
      DB(4) = 0
      DO 10 I = 1, 6
         TYPE = DBEX_COMPILE(DB, TEXT(I), TREE, ZERO)
         IF (TYPE .EQ. dbBOOLEAN .OR. TYPE .EQ. dbINTEGER
     &       .OR. TYPE .EQ. dbYEARDAY) THEN
            RC = DBEX_EVAL(DB, TREE, ZERO, IVAL)
            WRITE (*, '(A20,1X,I2,1X,I12)') TEXT(I), TYPE, IVAL
         ELSE IF (TYPE .EQ. dbREAL .OR. TYPE .EQ. dbTIME) THEN
            RC = DBEX_EVAL(DB, TREE, ZERO, DVAL)
            WRITE (*, '(A20,1X,I2,1X,F20.5)') TEXT(I), TYPE, DVAL
         ELSE
            RC = DBEX_EVAL(DB, TREE, ZERO, SVAL)
            WRITE (*, '(A20,1X,I2,1X,A20)') TEXT(I), TYPE, SVAL
         END IF
         IF (RC .EQ. dbINVALID) STOP 2
         RC = DBEX_FREE(TREE)
   10 CONTINUE
      RC = DBCLOSE(DB)
      END
