#define NPARAM 3
#define NADD 1

char firsttime = 1;
int Ndat;
/* consider the data arrays to be datx[Ndat] etc. */
double *datx,*daty,*datt;

/* Additional data columns as specified by NADD if any */
/* have the format double *dat2,*dat3 etc. */

/* The Parameters */
double *dat2;
double *P1;    //start position 
double *P2;    //amplitude 
double *P3;    //decay constant 

main()
   {
   if (!verify(Ndat,NPARAM,NADD)) exit(1);
   /* do not put anything else in here */
   }

fitfunc()
   {
   int i;
   if (firsttime)
      {
      /* start up code goes in here */
      firsttime = 0;
      }
   for (i = 0;i < Ndat;i++)
      {
      /* edit the contents of this loop as necessary */
      /* to calculate datt as a function of the data */
      /* and parameters */
      datt[i] = dat2[i] + *P2 * exp(-(datx[i] - *P1) / *P3); 
      }
   }
