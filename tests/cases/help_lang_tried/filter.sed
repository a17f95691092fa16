s|/[^ "]*/standard\.lib|LIB/standard.lib|g
