/* Exercises macros with and without parentheses, #if, and multi-line arguments. */
#define SQ(x) ((x)*(x))
#define N 2*3+1
#if N
y = SQ(a+1) + N;
#else
z;
#endif
#define ADD(a,b,c) a+b+c
q = ADD(1,
  2,
  3);
/* c
 d */ x = 0x1F + '\0';
#include "none.h"
