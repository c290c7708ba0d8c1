// Placeholder until its routines land.
