test.echo "a\tb\\c\"d"
// comment

  test.echo "x" // trailing
