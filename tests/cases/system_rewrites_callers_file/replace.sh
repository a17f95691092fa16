# Writes the file named by $1 anew as many programs do: a new file renamed
# over it.
echo "other program: wrote $1 anew" > "new_$1"
mv "new_$1" "$1"
