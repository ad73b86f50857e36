/* Mixes look-alike names across globals, locals and functions; case 7 sets res35 to 2 + 3 * 6 =
   20, fitfunc's slope. */
int res35, res36, A5, Ndat;
double *datx, *daty, *datt, *P1, *P2, *P3;
double abcdefghijklmnopqrstuA, abcdefghijklmnopqrstuB;
d() { return 4; }
ie() { return 5; }
main()
{
  int t1, Cb;
  res35 = 1; res36 = 2; t1 = 3; Cb = 6; A5 = 7;
  abcdefghijklmnopqrstuA = 0.5; abcdefghijklmnopqrstuB = d() + ie();
  switch (A5) { case 7: res35 = res36 + t1 * Cb; }
  verify(Ndat, 3, 1);
}
fitfunc()
{
  int i;
  for (i = 0; i < Ndat; i++) datt[i] = *P1 + res35 * datx[i];
}
