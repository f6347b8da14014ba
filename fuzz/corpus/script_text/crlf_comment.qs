echo 1
// c

  echo 2