// The client core: environments, HTTP client, records, services, realtime, outbox, storage.
