// Placeholder until the service tests land.
int main() { return 0; }
