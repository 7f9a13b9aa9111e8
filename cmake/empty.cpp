// Placeholder for an engine folder that holds no code yet.
