/** A short age such as "just now", "5m", "2h", "3d", "2mo" or "1y", from Unix seconds. */
export function relativeTime(seconds: number, nowSeconds: number): string {
  const d = Math.max(0, nowSeconds - seconds);
  if (d < 45) return "just now";
  const minutes = Math.round(d / 60);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.round(d / 3600);
  if (hours < 24) return `${hours}h`;
  const days = Math.round(d / 86400);
  if (days < 30) return `${days}d`;
  const months = Math.round(d / 2592000);
  if (months < 12) return `${months}mo`;
  return `${Math.round(d / 31536000)}y`;
}
