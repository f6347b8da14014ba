echo "two
lines" 3
if <iseq x 1>
  return "a\tb"
else
  echo '\''
endif
