// Old-style parameter declarations between ")" and "{".
double twice(x)
double x;
{ return x * 2; }
double ratio(a, b)
double a;
int b;
{ return a / b; }
main() {
  print(twice(1.25), ratio(7, 2.9));
}
// expect: 2.5 , 3.5
