// The record-form framework.
