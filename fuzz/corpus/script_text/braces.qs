echo <a <b>
echo a>
