if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
if true
test.add 1 1
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
endif
