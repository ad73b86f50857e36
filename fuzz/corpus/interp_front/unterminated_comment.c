int r;
main() { r = 1; }
fitfunc() { r = 2; } /* never closed
  r = 3;
