if false
 test.add 1 1
elseif <test.lt 1 2>
 test.add 2 2
else
 test.add 3 3
endif
