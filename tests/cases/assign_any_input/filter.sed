# the library directory differs between checkouts
s|/[^ "]*/lib/|TELVALIB/|g
# the commands, the scores, the accuracies read, the errors with the line
# each names, and the lines of the score files
/ERROR/{
n
b
}
/run: \|^Score \|^Accuracy \|ERROR\|No var file\|[0-9]|N15H1\|^ *[0-9][0-9]* [A-Z][A-Z0-9]* *[0-9]/!d
