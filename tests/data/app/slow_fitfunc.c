/* Fit function slowed by a counting loop; its result grows with every call. */
double *datx, *daty, *datt;
double *P1;
int Ndat;
int calls;
main()
   {
   if (!verify(Ndat, 1, 0)) exit(1);
   }
fitfunc()
   {
   int i, k;
   double s;
   calls = calls + 1;
   k = 0;
   s = 0;
   while (k < 2000) { s = s + k; k = k + 1; }
   for (i = 0; i < Ndat; i++) datt[i] = *P1 + calls;
   }
