test.add 2 <test.add 3 4>
