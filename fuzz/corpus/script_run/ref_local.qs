int z
test.ref z
