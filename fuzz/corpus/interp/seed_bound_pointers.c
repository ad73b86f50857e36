/* Exercises data and parameter pointers, a fixed global buffer, and a fitfunc that fills datt
   through a moving pointer. */
int Ndat;
double *datx,*daty,*datt,*dat2;
double *P1,*P2,*P3;
double buf[10];
main()
   {
   int i;
   if (!verify(Ndat,3,1)) exit(1);
   for (i = 0; i < Ndat; i++) buf[i] = datx[i] * dat2[i];
   printf("%g %d\n", buf[2], Ndat);
   }
fitfunc()
   {
   int i;
   double *p;
   p = datt;
   for (i = 0; i < Ndat; i++) { *p = daty[i] - *P1 * datx[i] + *P3; p++; }
   datt[Ndat] = 1;
   }
