hvar h
test.echo *h
string s
test.hvar s
