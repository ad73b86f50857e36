// Every pass of a loop body declares its locals anew; they all live until the
// function returns, and a pointer to one of an earlier pass still reads it.
// Names declared before the loop are found past all of them.
int sum;
double* keep;
int twice(int a) {
  int b;
  b = a + a;
  return b;
}
main() {
  int k, i;
  k = 0;
  while (k < 3000) {
    double a, b, c;
    int j;
    a = k;
    if (k == 7) keep = &a;
    j = twice(k);
    sum = sum + j - k;
    k = k + 1;
  }
  print(k);
  print(sum);
  print(*keep);
  for (i = 0; i < 2; i++) {
    int k;
    k = 100 + i;
  }
  print(k);
}
// expect: 3000
// expect: 4498500
// expect: 7
// expect: 101
