// The company data store: catalogue, company context and SQL data base.
