echo "a\qb"
