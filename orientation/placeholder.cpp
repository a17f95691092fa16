// Placeholder so the folder builds a library.
