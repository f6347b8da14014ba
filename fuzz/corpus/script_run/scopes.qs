int _x x_1 a.b
string v
test.set v "outer"
if true
  int v
  test.set v 5
  test.echo v
endif
test.echo v
