test.typeof 1.5f
test.typeof 0x10
test.typeof "s"
test.typeof 'c'
test.typeof NULL
test.typeof int
test.typeof -3
