// Widgets and dialogs of the application shell.
