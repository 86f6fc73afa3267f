// What the server page's tabs share.

export const instPath = (name) => `/api/instances/${encodeURIComponent(name)}`;

// The body of a tab while its data loads.
export const loadingText = () => '<p class="muted">加载中…</p>';
