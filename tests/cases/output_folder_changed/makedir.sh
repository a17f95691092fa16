mkdir dir
cp renames.tlx dir
