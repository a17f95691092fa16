# Lists the files the run left beside those of the case (temporary files
# and kept old contents begin with a dot).
ls -A | grep -v -e '[.]tlx$' -e '[.]sh$' -e '^expected[.]' -e '^actual[.]' -e '^driver$' -e '^[ok][.]txt$'
