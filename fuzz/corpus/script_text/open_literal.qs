do
  double d
while <islt d 3>
echo "open
