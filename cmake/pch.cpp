// Compiles the shared precompiled header of one level; holds no code.
