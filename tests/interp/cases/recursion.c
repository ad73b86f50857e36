// Each invocation keeps its own parameters and locals.
int fact(int n) {
  int below;
  if (n <= 1) return 1;
  below = fact(n - 1);
  return n * below;
}
int fib(n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}
main() {
  print(fact(6), fib(15));
}
// expect: 720 , 610
