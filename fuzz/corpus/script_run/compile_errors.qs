if true
else
else
endif
endif
int 1x
test.echo <int x>
