// Counting loops over arrays, upward and downward, leave the loop variable
// at the first value that fails the condition.
double x[5], y[5];
main() {
  int i;
  for (i = 0; i < 5; i++) x[i] = i;
  for (i = 0; i < 5; i++) y[i] = 2 * x[i] + 1;
  print(y[0], y[4], i);
  for (i = 4; i >= 0; i -= 2) y[i] = 10 - x[i];
  print(y[0], y[1], y[2], y[4], i);
  for (i = 0; i < 5; i++) {
    y[i] = x[i] * x[i];
    if (i == 2) break;
  }
  print(y[2], y[3], i);
}
// expect: 1 , 9 , 5
// expect: 10 , 3 , 8 , 6 , -2
// expect: 4 , 7 , 2
