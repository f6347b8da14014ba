int x
test.set x 5
return &x
