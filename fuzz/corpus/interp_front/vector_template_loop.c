// The template's counting loop and a copy that carries one value up, as the plain loop does.
double x[5], y[5];
double p, *P1;
main() {
  int i;
  for (i = 0; i < 5; i++) x[i] = i;
  p = 2;
  P1 = &p;
  for (i = 0; i < 5; i++) y[i] = *P1 * exp(-x[i]) + sqrt(x[i]);
  printf("%.6f %.6f %d", y[0], y[4], i);
  for (i = 1; i < 5; i++) y[i] = y[i - 1];
  print(y[0], y[1], y[4]);
}
// expect: 2.000000 2.036631 5
// expect: 2 , 2 , 2
